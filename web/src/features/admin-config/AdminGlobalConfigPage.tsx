import { titledPage } from '@/components/TitledPage';

export default titledPage('全局配置');
