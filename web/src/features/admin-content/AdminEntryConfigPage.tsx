import { titledPage } from '@/components/TitledPage';

export default titledPage('入口配置');
