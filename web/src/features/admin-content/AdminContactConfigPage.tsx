import { titledPage } from '@/components/TitledPage';

export default titledPage('联系方式配置');
